// The console's per-user settings, as the core sees them: text values under
// keys "Section/Name" ("Config/ComPort", "Ports/COM1"). QtSettingsStore keeps
// them in the settings file; MemorySettingsStore holds them for tests and
// tools that keep nothing.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tk52 {

class SettingsStore {
  public:
    virtual ~SettingsStore() = default;
    // The text under `key`; nothing when the key is missing. A stored value
    // that is not a text (a list, say) reads as "".
    virtual std::optional<std::string> Value(const std::string& key) const = 0;
    // Stores `value` under `key`; false when the store cannot keep it (a
    // read-only settings file, say).
    virtual bool SetValue(const std::string& key, const std::string& value) = 0;
    // The names of the keys of section `section` ("Ports" gives "COM1", ...).
    virtual std::vector<std::string> Keys(const std::string& section) const = 0;
};

class MemorySettingsStore : public SettingsStore {
  public:
    std::optional<std::string> Value(const std::string& key) const override {
        const auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    bool SetValue(const std::string& key, const std::string& value) override {
        if (readOnly) return false;
        values[key] = value;
        return true;
    }
    std::vector<std::string> Keys(const std::string& section) const override {
        std::vector<std::string> names;
        const std::string prefix = section + "/";
        for (const auto& [key, value] : values) {
            if (key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0 &&
                key.find('/', prefix.size()) == std::string::npos)
                names.push_back(key.substr(prefix.size()));
        }
        return names;
    }

    std::map<std::string, std::string> values;
    bool readOnly = false;  // a store that keeps nothing more, as a read-only file
};

}  // namespace tk52
