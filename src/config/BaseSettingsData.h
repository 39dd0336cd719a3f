#pragma once
// The settings shared by calibration and action takes: clap synchronisation and the stretch of video
// to process. Times are seconds from the start of the take's videos.

#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <optional>

struct TimeWindow {
    double start = 0.0;
    double end = 0.0;
    bool operator==(const TimeWindow&) const = default;
};

struct BaseSettingsData {
    bool isSyncVideoWithClaps = true;
    double firstClapStartTimeSeconds = 0.0;
    double lastClapEndTimeSeconds = 5.0;
    double actionStartTimeSeconds = 0.0;
    double actionEndTimeSeconds = 0.0;

    // trunc((end - start) * 1000).
    qint64 actionDurationMs() const;
    // Start never below 0.
    TimeWindow clipWindow() const;
    // None without clap synchronisation; an end not after the start gives start + 3 s.
    std::optional<TimeWindow> clapWindow() const;

    // The five keys in their file order, into an object that may already hold others.
    void writeBase(nlohmann::ordered_json& map) const;
    // Each key optional; a wrong type throws recordjson::RecordReadError and leaves this record unchanged.
    void readBase(const nlohmann::ordered_json& map);

    bool operator==(const BaseSettingsData&) const = default;
};
