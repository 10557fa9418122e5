/*
 * Reads and writes "section/key" values of the INI settings file through the platform INI
 * functions. Reading loads the file's text once so that many values can be read from that one
 * load, and Get builds a fresh Reading for each call. Set writes straight to the file and passes
 * along the start text that KeepStart stored.
 */
#include "engine/frame/config_info.h"

#include "platform/file_system.h"
#include "platform/ini_file.h"

bool ConfigInfo::SplitName(const std::string& name, std::string& section, std::string& key) {
    const size_t slash = name.find('/');
    if (slash == std::string::npos) return false;
    // The key runs from just after the slash to the first space, tab or line break, so "video/bpp
    // 32" gives section "video" and key "bpp".
    section = name.substr(0, std::min<size_t>(slash, 255));
    size_t end = slash + 1;
    while (end < name.size() && name[end] != ' ' && name[end] != '\t' && name[end] != '\r' && name[end] != '\n') ++end;
    key = name.substr(slash + 1, std::min<size_t>(end - slash - 1, 254));
    return true;
}

std::string ConfigInfo::Get(const std::string& name) const {
    std::string section, key;
    // The name is checked before the file is read, so a name without "/" never opens the file.
    if (path_.empty() || !SplitName(name, section, key)) return {};
    return Reading(*this).Get(name);
}

ConfigInfo::Reading::Reading(const ConfigInfo& config) {
    if (!config.path_.empty()) text_ = plat::IniFile::ReadText(plat::ToFileSystemPath(config.path_));
}

std::string ConfigInfo::Reading::Get(const std::string& name) const {
    std::string section, key;
    if (!text_ || !SplitName(name, section, key)) return {};
    std::string value = plat::IniFile::ReadFromText(*text_, section, key).value_or(std::string());
    // Values are cut to 1023 bytes here, after the INI read.
    if (value.size() > 1023) value.resize(1023);
    return value;
}

bool ConfigInfo::Set(const std::string& name, const std::string& value) const {
    std::string section, key;
    if (path_.empty() || !SplitName(name, section, key)) return false;
    return plat::IniFile::Write(plat::ToFileSystemPath(path_), section, key, value, start_);
}
