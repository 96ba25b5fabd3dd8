// Test support: the same bytes into libvterm 0.1.4's own screen layer and into the emulator's cells
// (extras/vtgrid.cpp), which replace it, and where the two differ: the packed cells of a row (a
// character's marks composed alike), the lines pushed to the scroll-back, the cursor. Used by
// test_vtgrid and fuzz_vtgrid, on one thread.
#pragma once

#include <vterm.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "extras/vtcells.h"
#include "extras/vtgrid.h"
#include "extras/vtguard.h"

class VtTwin {
 public:
  VtTwin();
  ~VtTwin();
  VtTwin(const VtTwin&) = delete;
  VtTwin& operator=(const VtTwin&) = delete;
  // One write into both, through the byte guard that keeps libvterm's parser out of its faults, as
  // the emulator's feed does.
  void write(const std::string& bytes);
  // "" when both show the same, else the first difference, told for a reader.
  std::string difference() const;

 private:
  using Row = std::array<VtPacked, VT_COLS>;
  static int pushScreenLine(int cols, const VTermScreenCell* cells, void* user);
  static int screenTermProp(VTermProp prop, VTermValue* val, void* user);
  static void pushGridLine(const VtPacked* cells, bool fDrawn);
  Row screenRow(int r) const;
  VTerm* vtScreen_;
  VTermScreen* screen_;
  bool fScreenCursorShown_ = true;
  std::vector<Row> screenPushed_;
  VTerm* vtGrid_;
  std::unique_ptr<VtGrid> grid_;
  std::vector<Row> gridPushed_;
  VtGuard guard_;
};
