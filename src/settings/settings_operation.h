// The operations of the settings storage, by the numbers the framework's
// settings call knows them by.
#pragma once

namespace zonte {

enum TSettingsOperation : int {
  soLoad = 0,         // stored values into the root's properties
  soSave = 1,         // the root's properties into the store
  soDelete = 2,       // the stored data of the entries
  soGetKeyNames = 3,  // sub-keys or sub-sections
  soGetValueNames = 4
};

}  // namespace zonte
