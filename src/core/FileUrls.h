#pragma once
// Paths handed in by the user: "file:" URLs from QML and the video files the program recognises.

#include <QString>

namespace vorn {

// A "file:" URL becomes its percent-decoded local path; any other text comes back unchanged.
QString file_url_to_local_path(const QString& text);

// True for the video extensions the program recognises anywhere (wider than what a project imports).
bool isVideo(const QString& path);

} // namespace vorn
