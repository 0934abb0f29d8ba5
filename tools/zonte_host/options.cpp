// zonte-host's command line and its settings options.
#include "tools/zonte_host/options.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "base/ascii.h"
#include "encoding/output_format.h"
#include "settings/proxy_object.h"
#include "settings/str_holder.h"

namespace zonte::tools {

namespace {

// The property of the setting stored under this name (letter case ignored),
// from the control map; empty when no setting has it.
std::string PropertyOfStoredName(std::string_view stored) {
  // Control-map lines read "PROPERTY,STORED", and lines starting with ";" are skipped. Everything
  // after the first comma is compared with stored, ignoring ASCII case. Dots in the property
  // become underscores, the form ParseArgs uses, as in "gbFormat_ItemIndex".
  for (const std::string& line : ControlMapLines()) {
    if (line.empty() || line[0] == ';') continue;
    const size_t comma = line.find(',');
    if (comma == std::string::npos || !SameIgnoringAsciiCase(line.substr(comma + 1), stored))
      continue;
    std::string property = line.substr(0, comma);
    std::replace(property.begin(), property.end(), '.', '_');
    return property;
  }
  return {};
}

}  // namespace

TOptions ParseArgs(const std::vector<std::string>& args) {
  TOptions o;
  const std::vector<std::string> formatNames = [] {
    std::vector<std::string> names;
    for (const encoding::TFormatInfo& format : encoding::kOutputFormats)
      names.emplace_back(format.name);
    return names;
  }();
  // Each settings option is recorded once, in the order first given, so the error below reads
  // "--format, --send" even when --send appeared twice.
  std::vector<std::string> settingsOptions;  // as given, for the message below
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // need consumes the next argument, so a value that starts with "-" is still taken as a value.
    // It throws when the option is the last argument.
    auto need = [&]() -> std::string {
      if (i + 1 >= args.size()) throw std::runtime_error(a + " needs a value");
      return args[++i];
    };
    auto setting = [&](const char* property, std::string value) {
      if (std::find(settingsOptions.begin(), settingsOptions.end(), a) == settingsOptions.end())
        settingsOptions.push_back(a);
      o.settings.emplace_back(property, std::move(value));
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--library") {
      o.library = need();
    } else if (a == "--ini") {
      o.iniFile = need();
    } else if (a == "--registry") {
      o.registryPath = need();
    } else if (a == "--per-call") {
      // atoi gives 0 for text that is not a number, and max raises 0 and negatives to 1.
      o.perCall = std::max(1, std::atoi(need().c_str()));
    } else if (a == "--format") {
      const std::string name = need();
      const encoding::TFormatInfo* format = encoding::FormatNamed(name);
      if (!format) throw std::runtime_error("unknown format " + name);
      setting("gbFormat_ItemIndex", std::to_string(format->number));
    } else if (a == "--compact") {
      setting("chkCompact_Checked", need());
    } else if (a == "--trailing") {
      // The check box and edit field named "AddLeading" hold the trailing text.
      const std::string text = need();
      // An empty text only clears the check box and leaves the stored edit text as it was; --item
      // below works the same way.
      setting("chkAddLeading_Checked", text.empty() ? "off" : "on");
      if (!text.empty()) setting("edtAddLeading_Text", text);
    } else if (a == "--item") {
      const std::string name = need();
      setting("chkSetItem_Checked", name.empty() ? "off" : "on");
      if (!name.empty()) setting("edtItem_Text", name);
    } else if (a == "--send") {
      setting("chkSendDataSource_Checked", need());
    } else if (a == "--sources") {
      setting("edtDataSource_Text", need());
    } else if (a == "--var") {
      setting("edtVars_Lines", need());
    } else if (a == "--set") {
      const std::string assignment = need();
      // Only the first "=" splits, so the value may itself contain "=". With no "=", or a name the
      // control map lacks, property stays empty and the option is refused.
      const size_t equals = assignment.find('=');
      const std::string property =
          equals == std::string::npos ? "" : PropertyOfStoredName(assignment.substr(0, equals));
      if (property.empty())
        throw std::runtime_error("--set takes NAME=VALUE with a stored setting name, not " +
                                 assignment);
      setting(property.c_str(), assignment.substr(equals + 1));
    } else if (a == "--deliver") {
      o.deliveries.push_back(ParseDeliveryTarget(need()));
    } else if (a.size() > 1 && a[0] == '-') {
      throw std::runtime_error("unknown option " + a);
    } else {
      o.packetFiles.push_back(a);
    }
  }
  if (!o.registryPath.empty() && o.iniFile.empty() && !settingsOptions.empty()) {
    std::string given;
    for (const std::string& option : settingsOptions) given += (given.empty() ? "" : ", ") + option;
    throw std::runtime_error(given +
                             " with --registry: zonte-host writes settings options into an INI "
                             "file only, and the plug-in would read the registry without them "
                             "(give --ini FILE as well, or leave them out)");
  }
  return o;
}

void ApplySettingOptions(const TOptions& options, TDataSourceCfg& settings) {
  // Only "on", "true" and "1", in exactly that case, count as true; "off", "yes" and "ON" all give
  // 0.
  auto flag = [](const std::string& v) { return v == "on" || v == "true" || v == "1"; };
  std::vector<std::string> listsGiven;
  for (const auto& [name, value] : options.settings) {
    const PropertyInfo* property = settings.FindProperty(name);
    if (property == nullptr) throw std::logic_error("no setting " + name);
    switch (property->kind) {
      case PropertyKind::kBoolean:
        property->setOrdinal(settings, flag(value) ? 1 : 0);
        break;
      case PropertyKind::kInteger:
        property->setOrdinal(settings, std::atoi(value.c_str()));
        break;
      case PropertyKind::kString:
        property->setString(settings, value);
        break;
      case PropertyKind::kStringList: {
        std::vector<std::string> lines;
        // The first value given for a list replaces the stored lines, and later ones append.
        // "--var A --var B" leaves exactly A and B, whatever the INI held.
        if (std::find(listsGiven.begin(), listsGiven.end(), name) != listsGiven.end())
          lines = property->getLines(settings);
        else
          listsGiven.push_back(name);
        lines.push_back(value);
        property->setLines(settings, lines);
        break;
      }
      default:
        throw std::logic_error("the setting " + name + " has a kind zonte-host cannot set");
    }
  }
}

std::string SetOptionHelp() {
  std::string names;
  // Stored names are listed in control-map order, separated by commas, with ";" lines and lines
  // without a comma skipped.
  for (const std::string& line : ControlMapLines()) {
    const size_t comma = line.find(',');
    if (line.empty() || line[0] == ';' || comma == std::string::npos) continue;
    names += (names.empty() ? "" : ", ") + line.substr(comma + 1);
  }
  return "  --set NAME=VALUE   any setting by its stored name (repeatable; each value\n"
         "                     of Vars is one line): " +
         names + "\n";
}

}  // namespace zonte::tools
