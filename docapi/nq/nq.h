// The document API's own layer in one include: nq::String and nq::Data with
// their data managers, the utility functions, the appearance containers,
// the document interfaces and their provider registry (nqdoc), the device
// manager (nqdev), and the nqio partitions and streams.
#pragma once

#include "docapi/nq/appearance_containers.h"
#include "docapi/nq/data.h"
#include "docapi/nq/data_manager.h"
#include "docapi/nq/data_stream.h"
#include "docapi/nq/device.h"
#include "docapi/nq/device_manager.h"
#include "docapi/nq/document.h"
#include "docapi/nq/document_provider.h"
#include "docapi/nq/error_list.h"
#include "docapi/nq/field_manager.h"
#include "docapi/nq/file_stream.h"
#include "docapi/nq/file_urls.h"
#include "docapi/nq/file_writer.h"
#include "docapi/nq/filesystem_partition.h"
#include "docapi/nq/partition.h"
#include "docapi/nq/pointer_list.h"
#include "docapi/nq/renderer.h"
#include "docapi/nq/stream.h"
#include "docapi/nq/string.h"
#include "docapi/nq/unique_file_creator.h"
#include "docapi/nq/unknown.h"
#include "docapi/nq/utilities.h"
