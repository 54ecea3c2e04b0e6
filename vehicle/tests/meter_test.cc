/*
 * Tests the meter side of the serial link by feeding reply frames to a MeterLink and comparing its
 * fields and JSON state. A frame passes the length, checksum and status checks before it changes
 * the counters, transcript, fault list, speed window or diagnostic item. The mode field, which the
 * tests set by hand, decides how a frame is interpreted and also what the JSON shows. Cycle counts
 * run at 16,000,000 per second, and cycle 0 means that no time is known.
 */
#include "vehicle/meter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// Appends the checksum, the sum of the four bytes modulo 256, so that a test using this helper can
// fail only on what the bytes mean.
MeterFrame frame_of(std::int32_t b0, std::int32_t b1, std::int32_t b2, std::int32_t b3)
{
  return {b0, b1, b2, b3, (b0 + b1 + b2 + b3) % 256};
}

MeterFrame pulses(std::int32_t count) { return frame_of(0, count, 0, 57); }

// A link whose speed window opened at cycle 1000 and counted the given number of
// 5-pulse replies, 800000 cycles apart.
MeterLink counting_link(int counted, bool da660r = false)
{
  MeterLink link;
  link.da660r_tyre = da660r;
  // This reply's pulses belong to the time before the window, so it only sets the start. Each
  // later one adds 5 pulses per 50 ms, a steady 100 pulses per second.
  link.decode_meter_frame(pulses(0), 1, 1000);
  for (int i = 1; i <= counted; ++i)
    link.decode_meter_frame(pulses(5), 1, 1000 + 800000u * i);
  return link;
}

}  // namespace

TEST(MeterJson, FreshLink)
{
  // Unknown values are null or a waiting text. The seven keys taken from a frame are absent until
  // one has been accepted, hence 12 keys here and 19 afterwards.
  const json expected = {
    {"connected", false},
    {"frames", 0},
    {"seen", json::array()},
    {"log", json::array()},
    {"mode", "normal"},
    {"speed_kmh", nullptr},
    {"speed_mph", nullptr},
    {"diagnostic_id", nullptr},
    {"diagnostic_value", nullptr},
    {"diagnostic_name", "Waiting for diagnostic number"},
    {"diagnostic_kind", "information"},
    {"entry_seconds", 0.0},
  };
  EXPECT_EQ(MeterLink().meter_json(0), expected);
  EXPECT_EQ(MeterLink().meter_json(0).size(), 12u);
  EXPECT_EQ(MeterLink().holds, json::array());
}

TEST(MeterJson, FirstAcceptedReplyAddsTheFrameKeys)
{
  MeterLink link;
  // Status 0x8B is the warning bit 0x80 plus fault code 0x0B, so one byte yields both the lit
  // warning and fault 11.
  link.decode_meter_frame(frame_of(0x12, 3, 0x8B, 0x39), 1, 1000);
  const json state = link.meter_json(0);
  ASSERT_EQ(state.size(), 19u);
  EXPECT_EQ(state["connected"], true);
  EXPECT_EQ(state["frames"], 1);
  EXPECT_EQ(state["frame"], json({0x12, 3, 0x8B, 0x39, (0x12 + 3 + 0x8B + 0x39) % 256}));
  EXPECT_EQ(state["engine_code"], 0x12);
  EXPECT_EQ(state["speed_pulses"], 3);
  EXPECT_EQ(state["coolant_code"], 0x39);
  EXPECT_EQ(state["warning"], true);
  EXPECT_EQ(state["fault"], 11);
  EXPECT_EQ(state["fault_name"], "Cylinder identification");
  EXPECT_EQ(state["seen"], json({11}));
  std::vector<std::string> keys;
  for (const auto& item : state.items())
    keys.push_back(item.key());
  // The JSON object iterates its keys in sorted order, so this list is alphabetical and a new key
  // must be inserted at its sorted place.
  EXPECT_EQ(keys, (std::vector<std::string>{
                    "connected", "coolant_code", "diagnostic_id", "diagnostic_kind", "diagnostic_name",
                    "diagnostic_value", "engine_code", "entry_seconds", "fault", "fault_name", "frame",
                    "frames", "log", "mode", "seen", "speed_kmh", "speed_mph", "speed_pulses", "warning"}));
}

TEST(MeterJson, FaultAndItsName)
{
  // The code is the low six bits of the status, at most 0x3F. Diagnostic mode hides it when the
  // state is shown, not when the frame is decoded: the last frame is kept, so its fault appears
  // once the mode is normal again.
  const struct {
    const char* name;
    std::int32_t status;
    bool diagnostic_when_decoded, diagnostic_when_shown;
    std::uint32_t fault;
    const char* fault_name;
  } cases[] = {
    {"no fault", 0x00, false, false, 0, ""},
    {"fault 0x0B", 0x0B, false, false, 11, "Cylinder identification"},
    {"warning lamp is not part of the code", 0x8B, false, false, 11, "Cylinder identification"},
    {"shared name", 0x20, false, false, 32, "Oxygen feedback"},
    {"code missing from the table", 0x11, false, false, 17, "Unclassified ECU fault"},
    {"highest code", 0x3F, false, false, 63, "Unclassified ECU fault"},
    {"normal frame shown in diagnostic mode", 0x0B, false, true, 0, ""},
    {"frame taken in diagnostic mode", 0x0B, true, true, 0, ""},
    {"diagnostic frame shown after returning to normal", 0x0B, true, false, 11, "Cylinder identification"},
  };
  for (const auto& c : cases) {
    MeterLink link;
    link.mode = c.diagnostic_when_decoded ? "diagnostic" : "normal";
    link.decode_meter_frame(frame_of(0, 0, c.status, 0), 1, 1000);
    link.mode = c.diagnostic_when_shown ? "diagnostic" : "normal";
    const json state = link.meter_json(0);
    EXPECT_EQ(state["fault"], c.fault) << c.name;
    EXPECT_EQ(state["fault_name"], c.fault_name) << c.name;
  }
}

TEST(MeterJson, EntrySecondsInTenthsRoundedToEven)
{
  // One tenth of a second is 1,600,000 cycles. Halves go to the even tenth: 2,400,000 cycles are
  // 1.5 tenths and give 0.2, and 4,000,000 are 2.5 tenths and also give 0.2. A current cycle below
  // the hold start must yield zero instead of wrapping round as an unsigned difference.
  const struct {
    const char* mode;
    std::uint64_t hold_start, current;
    double seconds;
  } cases[] = {
    {"hold-menu", 1000, 1000, 0.0},
    {"hold-menu", 1000, 1000 + 800000, 0.0},      // 0.5 tenths
    {"hold-menu", 1000, 1000 + 2400000, 0.2},     // 1.5 tenths
    {"hold-menu", 1000, 1000 + 4000000, 0.2},     // 2.5 tenths
    {"hold-menu", 1000, 1000 + 1599999, 0.1},
    {"hold-menu", 1000, 1000 + 128000000, 8.0},
    {"hold-confirm", 1000, 1000 + 16000000, 1.0},
    {"diagnostic", 1000, 1000 + 16000000, 0.0},
    {"hold-menu", 0, 16000000, 0.0},              // hold not begun
    {"hold-menu", 16000000, 0, 0.0},              // no engine: no time has passed
  };
  for (const auto& c : cases) {
    MeterLink link;
    link.mode = c.mode;
    link.hold_start_cycle = c.hold_start;
    const json seconds = link.meter_json(c.current)["entry_seconds"];
    EXPECT_TRUE(seconds.is_number_float());
    EXPECT_EQ(seconds.get<double>(), c.seconds) << c.mode << " " << c.current;
  }
}

TEST(MeterJson, SpeedMphFromKmh)
{
  MeterLink link;
  link.speed_kmh = 11.7582;
  // The stored speed alone isn't enough: until the valid flag is set the JSON reports null, so a
  // stale number can't be shown as a reading.
  EXPECT_TRUE(link.meter_json(0)["speed_mph"].is_null());
  link.speed_valid = true;
  EXPECT_EQ(link.meter_json(0)["speed_kmh"], 11.7582);
  EXPECT_NEAR(link.meter_json(0)["speed_mph"].get<double>(), 7.3062067525650205, 1e-12);
}

TEST(MeterTranscript, LineBytesAndCap)
{
  MeterLink link;
  link.decode_meter_frame({0x00, 0x05, 0x00, 0x39, 0x3E}, 202, 1000);
  ASSERT_EQ(link.log.size(), 1u);
  EXPECT_EQ(link.log.front(), "TX CA  \xE2\x86\x92  RX 00 05 00 39 3E");
  EXPECT_EQ(link.meter_json(0)["log"], json({"TX CA  \xE2\x86\x92  RX 00 05 00 39 3E"}));

  for (int i = 1; i <= 48; ++i)
    link.decode_meter_frame(frame_of(i, 0, 0, 0xF0), 1, 1000);
  ASSERT_EQ(link.log.size(), 48u);
  EXPECT_EQ(link.log.front(), "TX 01  \xE2\x86\x92  RX 01 00 00 F0 F1");
  EXPECT_EQ(link.log.back(), "TX 01  \xE2\x86\x92  RX 30 00 00 F0 20");
  EXPECT_EQ(link.frames, 49u);
}

TEST(MeterDecode, RefusedFramesChangeNothing)
{
  // The right checksum for 0, 5, 0, 57 is 62. The row with 62 + 256 shows that the received value
  // is compared as it stands and not reduced modulo 256 first. Bit 0x40 in the status is refused
  // in normal mode, with or without the warning bit.
  const struct {
    MeterFrame frame;
    const char* message;
  } cases[] = {
    {{0, 5, 0, 57}, "Meter requires five bytes"},
    {{0, 5, 0, 57, 62, 0}, "Meter requires five bytes"},
    {{}, "Meter requires five bytes"},
    {{0, 5, 0, 57, 63}, "Meter rejected checksum"},
    {{0, 5, 0, 57, 62 + 256}, "Meter rejected checksum"},
    {frame_of(0, 5, 0x40, 57), "Unexpected diagnostic/authentication status"},
    {frame_of(0, 5, 0xC3, 57), "Unexpected diagnostic/authentication status"},
  };
  for (const auto& c : cases) {
    MeterLink link = counting_link(3);
    // Gives the link a fault, a seen code and a partly filled window, so that a refused frame
    // which reset or altered them would be noticed.
    link.decode_meter_frame(frame_of(0, 1, 0x0B, 0), 1, 1000 + 800000 * 4);
    const json before = link.meter_json(0);
    // These fields are compared apart from the JSON because the JSON doesn't show the speed
    // window, where a half-applied frame would otherwise go unseen.
    const auto window = std::make_tuple(link.pulse_sum, link.window_frames, link.window_start_cycle,
                                        link.last_reply_cycle, link.last_frame);
    try {
      link.decode_meter_frame(c.frame, 1, 1000 + 800000 * 5);
      ADD_FAILURE() << c.message << ": accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(link.meter_json(0), before) << c.message;
    EXPECT_EQ(std::make_tuple(link.pulse_sum, link.window_frames, link.window_start_cycle,
                              link.last_reply_cycle, link.last_frame),
              window)
      << c.message;
  }
}

TEST(MeterDecode, StatusBitIsAcceptedOutsideNormalMode)
{
  // The same bit that normal mode refuses is an expected part of the replies in the hold and
  // diagnostic modes.
  for (const char* mode : {"hold-menu", "hold-confirm", "diagnostic"}) {
    MeterLink link;
    link.mode = mode;
    EXPECT_NO_THROW(link.decode_meter_frame(frame_of(0, 5, 0x40, 208), 205, 1000)) << mode;
    EXPECT_EQ(link.frames, 1u);
  }
}

TEST(MeterSpeed, Window)
{
  // Speed is pulses / 60 per second times the tyre circumference. Eight counted replies bring 40
  // pulses in 0.4 s, or 100 per second: 100 / 60 * 1.9597 m * 3.6 = 11.7582 km/h. Restarting or
  // clearing the window also drops the valid flag and sets the speed to zero.
  const struct {
    const char* name;
    std::function<void(MeterLink&)> replies;
    bool valid;
    double kmh;
  } cases[] = {
    {"the first reply only opens the window", [](MeterLink& l) { l = counting_link(0); }, false, 0},
    {"seven counted replies are not enough", [](MeterLink& l) { l = counting_link(7); }, false, 0},
    {"eight counted replies at 100 pulses/s, 1959.7 mm", [](MeterLink& l) { l = counting_link(8); }, true, 11.7582},
    {"eight counted replies at 100 pulses/s, 2010 mm", [](MeterLink& l) { l = counting_link(8, true); }, true, 12.06},
    {"counted from a completing reply",
     [](MeterLink& l) {
       l = counting_link(8);
       // The reply that completes one window opens the next, so eight more replies, not nine,
       // complete it.
       for (int i = 9; i <= 16; ++i) l.decode_meter_frame(pulses(5), 1, 1000 + 800000u * i);
     }, true, 11.7582},
    {"a completed speed stays while the next window fills",
     [](MeterLink& l) {
       l = counting_link(8);
       // Seven replies at ten times the pulse rate leave the old speed in place, because a speed
       // is computed only when a window is complete.
       for (int i = 9; i <= 15; ++i) l.decode_meter_frame(pulses(50), 1, 1000 + 800000u * i);
     }, true, 11.7582},
    {"2 and 3 pulses at twice the rate",
     [](MeterLink& l) {
       l = counting_link(0);
       // Four replies of 2 and four of 3 make 20 pulses in 0.2 s, again 100 per second, so the
       // result depends on elapsed time and not on the number of replies.
       for (int i = 1; i <= 8; ++i) l.decode_meter_frame(pulses(i % 2 ? 2 : 3), 1, 1000 + 400000u * i);
     }, true, 11.7582},
    {"no pulses give a valid zero",
     [](MeterLink& l) {
       l = counting_link(0);
       for (int i = 1; i <= 8; ++i) l.decode_meter_frame(pulses(0), 1, 1000 + 800000u * i);
     }, true, 0.0},
    {"a saturated count restarts",
     [](MeterLink& l) { l = counting_link(8); l.decode_meter_frame(pulses(255), 1, 1000 + 800000u * 9); }, false, 0},
    {"eight counted replies after a saturated count",
     [](MeterLink& l) {
       l = counting_link(3);
       l.decode_meter_frame(pulses(255), 1, 1000 + 800000u * 4);
       // The saturated reply 4 opens the new window, its own count of 255 left out. Replies 5 to
       // 12 are then the eight needed; had the window opened at reply 5, one would still be
       // missing.
       for (int i = 5; i <= 12; ++i) l.decode_meter_frame(pulses(5), 1, 1000 + 800000u * i);
     }, true, 11.7582},
    {"a reply not newer than the last counted one restarts",
     [](MeterLink& l) {
       l = counting_link(8);
       l.decode_meter_frame(pulses(5), 1, 1000 + 800000u * 8);
     }, false, 0},
    {"restarted at that reply",
     [](MeterLink& l) {
       l = counting_link(5);
       l.decode_meter_frame(pulses(5), 1, 1000 + 800000u * 5);
       // The repeated cycle 5 serves as the new window start, so replies 6 to 13 complete it.
       for (int i = 6; i <= 13; ++i) l.decode_meter_frame(pulses(5), 1, 1000 + 800000u * i);
     }, true, 11.7582},
    {"a reply without a reply cycle clears",
     [](MeterLink& l) { l = counting_link(8); l.decode_meter_frame(pulses(5), 1, 0); }, false, 0},
    {"diagnostic mode clears and counts nothing",
     [](MeterLink& l) {
       l = counting_link(7);
       l.mode = "diagnostic";
       l.decode_meter_frame(pulses(5), 202, 1000 + 800000u * 8);
       l.mode = "normal";
       // Had the diagnostic reply been counted, it would have been the eighth. Instead the window
       // is gone, and this reply can only open a new one.
       l.decode_meter_frame(pulses(5), 1, 1000 + 800000u * 9);
     }, false, 0},
  };
  for (const auto& c : cases) {
    MeterLink link;
    c.replies(link);
    EXPECT_EQ(link.speed_valid, c.valid) << c.name;
    EXPECT_NEAR(link.speed_kmh, c.kmh, 1e-9) << c.name;
  }

  MeterLink cleared = counting_link(8);
  cleared.decode_meter_frame(pulses(5), 1, 0);
  EXPECT_EQ(cleared.window_start_cycle, 0u);
  EXPECT_EQ(cleared.last_reply_cycle, 0u);
  EXPECT_EQ(cleared.window_frames, 0);
  EXPECT_EQ(cleared.pulse_sum, 0u);
}

TEST(MeterDecode, SeenFaultCodes)
{
  MeterLink link;
  // Code 0 is not recorded, 0x8B counts as 0x0B again because the warning bit is stripped, and a
  // repeat adds nothing. The 0x0D frame in diagnostic mode is not taken as a fault code either.
  for (const std::int32_t status : {0x00, 0x0B, 0x8B, 0x0C, 0x00, 0x0B})
    link.decode_meter_frame(frame_of(0, 0, status, 0), 1, 1000);
  link.mode = "diagnostic";
  link.decode_meter_frame(frame_of(0, 0, 0x0D, 0), 202, 1000);
  EXPECT_EQ(link.seen, (std::vector<std::int32_t>{11, 12}));
}

TEST(MeterDecode, DiagnosticItemAndValue)
{
  MeterLink link;
  link.mode = "diagnostic";
  link.decode_meter_frame(frame_of(0, 0, 0x00, 77), 202, 1000);  // value before any item: ignored
  EXPECT_EQ(link.diagnostic_value, -1);
  // In diagnostic mode bit 0x40 marks the fourth byte as an item number; without it the byte is
  // the value of the current item. A value of -1 means none yet and becomes null in the JSON.
  link.decode_meter_frame(frame_of(0, 0, 0x40, 30), 202, 1000);
  EXPECT_EQ(link.diagnostic_id, 30);
  EXPECT_EQ(link.diagnostic_value, -1);
  link.decode_meter_frame(frame_of(0, 0, 0x00, 77), 202, 1000);
  EXPECT_EQ(link.diagnostic_value, 77);
  link.decode_meter_frame(frame_of(0, 0, 0x40, 30), 202, 1000);  // same item keeps the value
  EXPECT_EQ(link.diagnostic_value, 77);
  json state = link.meter_json(0);
  EXPECT_EQ(state["diagnostic_id"], 30);
  EXPECT_EQ(state["diagnostic_value"], 77);
  EXPECT_EQ(state["diagnostic_name"], "Ignition coil");
  EXPECT_EQ(state["diagnostic_kind"], "actuator");
  // Item 2 has no row in the item table, so the id is reported while name and kind keep the
  // waiting defaults.
  link.decode_meter_frame(frame_of(0, 0, 0x40, 2), 202, 1000);  // a new item resets the value
  EXPECT_EQ(link.diagnostic_value, -1);
  state = link.meter_json(0);
  EXPECT_EQ(state["diagnostic_id"], 2);
  EXPECT_TRUE(state["diagnostic_value"].is_null());
  EXPECT_EQ(state["diagnostic_name"], "Waiting for diagnostic number");
  EXPECT_EQ(state["diagnostic_kind"], "information");

  // The hold acknowledgements are not diagnostic values.
  for (const char* mode : {"hold-menu", "hold-confirm"}) {
    // The same two frames would select item 208 and set its value to 5 in diagnostic mode.
    MeterLink holding;
    holding.mode = mode;
    holding.decode_meter_frame(frame_of(0, 0, 0x40, 208), 205, 1000);
    holding.decode_meter_frame(frame_of(0, 0, 0x00, 5), 205, 1000);
    EXPECT_EQ(holding.diagnostic_id, -1) << mode;
    EXPECT_EQ(holding.diagnostic_value, -1) << mode;
  }
}
