#pragma once

#include <QString>

namespace vantor {
namespace host {

// A file a program is given to read (a certificate, a key, a plug-in).
namespace ReadableFile {

// What keeps the file at path from being read: "no such file", or "not a readable file"
// (a folder, a named pipe, a device such as /dev/null, or no right to read it). Empty
// when it is a regular file that can be read.
QString problem(QString const& path);

} // namespace ReadableFile

} // namespace host
} // namespace vantor
