#pragma once
// --record: the run's input written as a script, frame by frame, that plays
// the run again. Written as the run goes, so a run that crashes leaves a
// script that replays it up to the frame it died in.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/app/input_feed.h"

namespace ht {

struct ScriptHeader;

class Recorder : public InputListener {
 public:
  Recorder() = default;
  ~Recorder() override;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Creates FILE and writes the header; false, with the reason, when it cannot.
  bool open(const std::string& path, const ScriptHeader& header, std::string& err);
  // A command that acts on the scene, as written in a script.
  void command(const std::string& text);
  // Right before each frame: what came in since the last one belongs to this frame.
  void beginFrame();
  // The run is over. quit: it ended by quitting (a script's quit, the window
  // closed), which the replay must do too; otherwise it ran out of frames or
  // script and the replay's own last frame stands for the last one. Returns
  // an error text when the file could not be written whole.
  std::string finish(bool quit);

  void key(Key k, bool held) override;
  void mouseButton(int button, bool held) override;
  void axis(std::string_view name, float v) override;
  void button(std::string_view name, bool held) override;
  void buttonPress(std::string_view name) override;
  void touch(Touch what, long long id, glm::vec2 p) override;
  void pointer(Pointer what, float x, float y) override;
  void focus(bool gained) override;
  void background(bool away) override;
  void network(bool on) override;
  void padButton(int button, bool held) override;
  void padAxis(int axis, float v) override;

 private:
  void put(const std::string& line);
  // Rewrites the count of the last "frames" line in place.
  void writeCount(long long n);
  std::FILE* file_ = nullptr;
  std::string path_;
  std::vector<std::string> pending_;
  long countAt_ = -1;  // file offset of the digits of the last "frames" line
  long long count_ = 0;
  bool failed_ = false;
  std::string failure_;
};

}  // namespace ht
