// Shared by the tests of the cell view: a bare frame whose client shows one presentation space,
// sized to all of it, with the client's picture and a cell of it.
#pragma once

#include <gtest/gtest.h>

#include <QImage>

#include "os/win/pmwin.h"

namespace viewtest {

extern HVPS gHvps;  // the space the client shows

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void put(int row, int col, unsigned char ch, unsigned char attr);
  QImage picture();
  QImage cell(const QImage& picture, int row, int col) { return picture.copy(col * cx, row * cy, cx, cy); }
  // Every pel of the cell has one of the two colours, and each colour is there if asked.
  static bool onlyColours(const QImage& cell, QRgb a, QRgb b, bool fBothThere);
  HWND hwndFrame = NULLHANDLE;
  HWND hwndClient = NULLHANDLE;
  LONG cx = 0;
  LONG cy = 0;
};

}  // namespace viewtest
