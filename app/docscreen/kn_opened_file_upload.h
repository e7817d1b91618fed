// The open file sent to another storage: the back ends it can go to, and
// the upload itself. The open document is saved first; a connected
// storage uploads under a busy display that follows its progress, an
// error is told in an alert (a cancel silently), and the open document
// then continues on the uploaded copy, which joins the recent files. A
// renamed upload says so in a toast. Connector and file names go into the
// texts as plain text, never as a format. Main loop only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/files/kn_file_system_protocol.h"
#include "viewer/core/kn_doc_loader_manager.h"

namespace folivo {

// success, and the uploaded file when there is one.
using KNOpenedFileUploadCompletion =
    std::function<void(bool success, const std::shared_ptr<PVFile>* file)>;

// The registered back ends, in their order, that take uploads and that the
// file's information accepts.
std::vector<std::shared_ptr<app::KNFileSystemProtocol>> uploadDestinationsForPVFile(
    const std::shared_ptr<PVFile>& file);

// loader may be null (no document to save or swap); completion may be empty.
void uploadOpenedFileToFileSystem(const std::shared_ptr<PVFile>& file,
                                  const std::shared_ptr<app::KNFileSystemProtocol>& fileSystem,
                                  KNDocLoaderManager* loader,
                                  KNOpenedFileUploadCompletion completion);

}  // namespace folivo
