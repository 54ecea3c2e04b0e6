// The motorcycle around the ECU: the selected image, the storage contents
// kept between key-on periods, and while the key is on one engine; the
// controls, meter link and plant are its motorcycle side.
//
// Members are declared in this order (destroyed in the reverse one): root,
// engine, selected_image, storage_fixture, then the motorcycle side from
// meter to start_combustions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "vehicle/cockpit_vehicle.h"

struct NativeCockpitHead {
  std::filesystem::path root;             // the registry's "file" paths resolve against it
  std::unique_ptr<NativeEngine> engine;   // non-null exactly while the key is on
  nlohmann::json selected_image;          // registry entry; null = none selected
  std::vector<std::uint8_t> storage_fixture;  // empty, or the 512 bytes for the next key-on
};

class NativeCockpit final : public NativeCockpitHead, public CockpitVehicle {
 public:
  explicit NativeCockpit(std::filesystem::path root_folder);
  NativeCockpit(const NativeCockpit&) = delete;
  NativeCockpit& operator=(const NativeCockpit&) = delete;
  // Destroys a running engine without switching the key off, so its storage
  // contents are not kept.
  ~NativeCockpit() = default;

  EcuPort* ecu() override { return engine.get(); }
};
