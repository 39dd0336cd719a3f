#pragma once
// Paths handed in by the user: "file:" URLs from QML and the video files the program recognises.

#include <QString>

namespace vorn {

// A "file:" URL becomes its percent-decoded local path; any other text comes back unchanged.
QString file_url_to_local_path(const QString& text);

// True for the video extensions the program recognises anywhere: .mp4, .avi, .mov, .flv, .wmv, .mkv in
// any letter case. Folder scans, dropped files and the project's videos folder all use this one list.
bool isVideo(const QString& path);

} // namespace vorn
