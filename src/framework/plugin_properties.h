// The instance's properties by name, as the host reads and changes them
// (GET-/SET-MODULE-PARAMETER), the text form of its parser item list, and the
// paths computed from its start parameters.
#pragma once

#include <string>
#include <string_view>

#include "ole/variant.h"

namespace zonte {

class TtovPlugin;

// Empty for a name that is not known.
ole::Variant GetProperty(const TtovPlugin& plugin, std::string_view name);
// True when the name was handled. A value that does not convert raises
// EConvertError, except for "ModuleType", which then answers false.
bool SetProperty(TtovPlugin& plugin, std::string_view name, const ole::RawVariant& value);

// One line per item, "Description|Name|type name|Extra", joined by CR LF.
std::string ParserItemsText(const TtovPlugin& plugin);
void SetParserItems(TtovPlugin& plugin, const std::string& text);

// The common application-data folder with the fourth part of the registry
// path as sub-folder, with a trailing "\".
std::string AppDataPath(const TtovPlugin& plugin);
// The configuration id within INISectionPrefix ("{Encoder:Cfg2}" gives Cfg2).
std::string ModuleConfigId(const TtovPlugin& plugin);
// AppDataPath + ModuleConfigId + a file-name form of the description, each
// with a trailing "\". The folders are not created.
std::string ModuleDataPath(const TtovPlugin& plugin);

}  // namespace zonte
