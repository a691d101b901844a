#pragma once
// The payload's options record (format/payload_options.h): the settings that
// have no place in the ConfigBlock, written at the very end of the section.
// Here the pins of the downloaded runtimes are read and checked too.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "format/payload_options.h"

namespace vexapack {

class IniSection;

// The record's bytes; empty when no option is set, so a setup without
// options ends exactly as setups always have.
std::vector<uint8_t> optionsRecord(const vexa::PayloadOptions& options);

// The pins of the runtimes, by RuntimeKind, into options. urls holds each
// runtime's URL (empty: not downloaded). A pin is given as its key
// (Runtime9XSha256, ...) or computed from pinFrom (unless empty), the folder
// that holds a copy of each downloaded runtime under the last part of its
// URL; where both are there they must agree. A pin of a runtime that is not
// downloaded is an error, as is a missing copy. Size differences between a
// copy and its RuntimeSize key are warnings (and so is a --pin-from that
// pins nothing, unless prerequisitesDownloaded). Throws PackError naming the key.
void readRuntimePins(const IniSection& ini, const std::string (&urls)[vexa::kRuntimeKindCount],
                     const std::filesystem::path& pinFrom, vexa::PayloadOptions& options,
                     std::vector<std::string>& warnings, bool prerequisitesDownloaded = false);

// The SHA-256 of the copy of url's file in the --pin-from folder, and the
// copy's size (UINT64_MAX when it cannot be told). Throws a PackError naming
// urlKey when there is no such copy.
uint64_t pinOfCopy(const std::filesystem::path& folder, const std::string& urlKey, const std::string& url,
                   uint8_t (&digest)[vexa::kSha256Size]);

// The file name that an http:// URL ends in (no query, no fragment); empty
// when it ends in a slash.
std::string urlFileName(const std::string& url);

}  // namespace vexapack
