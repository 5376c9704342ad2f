#pragma once

#include "host/core/tasks/AsyncFunction.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <memory>

namespace vantor {
namespace common {

// The host's file store (photos and other uploaded files). Files are named by ids the
// store generates; a caller's file name is kept as a label only. Methods return an
// unstarted function; the caller runs it.
class IUploadFileService
{
public:
    virtual ~IUploadFileService() = default;

    // Stores the content; the result is the new file's id. An empty content fails.
    virtual std::shared_ptr<vexo::common::AsyncFunction<QUuid>> uploadFile(QByteArray content, QString fileName) = 0;
    // The content of the file; fails with "There is no file with the id <id>." when
    // the id names none.
    virtual std::shared_ptr<vexo::common::AsyncFunction<QByteArray>> downloadFile(QUuid fileId) = 0;
    // Whether a file was removed.
    virtual std::shared_ptr<vexo::common::AsyncFunction<bool>> removeFile(QUuid fileId) = 0;
};

} // namespace common
} // namespace vantor
