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
#include <string>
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

  // The key switch. Off (allowed at any time) keeps a running engine's
  // storage contents as the fixture, destroys the engine and resets meter
  // and plant. On with the key off builds an engine, checks and loads the
  // image, prepares the storage, runs the firmware to its reviewed entry,
  // connects the plant, answers the immobiliser (wrong_key presents another
  // key) and makes the first meter exchange; diagnostic holds the menu
  // buttons instead. On with the key on does nothing. A failed key-on
  // leaves the key off and the fixture as it was.
  void power(bool on, bool wrong_key = false, bool diagnostic = false);

  // Selection and controls; refusals throw std::invalid_argument before any
  // member changes.
  void select_image(const nlohmann::json& entry);
  void set_control(const std::string& name, const nlohmann::json& value);
  // The starter; a running engine or a start in progress is left alone.
  void start();

  // One cockpit step: 200,000 instructions and one meter step in mode
  // "normal" (no meter step after "Key rejected"), eight meter steps in the
  // other modes. Throws std::invalid_argument "Key is off".
  void step();
  // The diagnostic menu: previous (-1) or next (+1) item, the run switch off
  // first; the history (61) or count (62) item by backward steps; the
  // selected actuator's test by the run switch; entering or leaving
  // diagnostics by a key cycle.
  void step_diagnostic(std::int32_t direction);
  void select_diagnostic_item(std::int32_t number);
  void diagnostic_test(bool enabled);
  void set_diagnostic_mode(bool enabled);

 private:
  void key_off();
  void key_on(bool wrong_key, bool diagnostic);
  void prepare_engine(bool wrong_key, bool diagnostic);
};
