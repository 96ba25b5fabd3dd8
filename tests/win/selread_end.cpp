// A program that begins reading the clipboard of the display it is given and ends at once, as
// Linkora's end does with a paste under way: it returns 0 once its application has ended.
#include <QCoreApplication>

#include "os/win/selread.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string display = argv[1];
  QCoreApplication app(argc, argv);
  if (!os::win::readSelection(display, true, 60000, [](os::win::SelectionRead, const std::u32string&) {})) return 3;
  return 0;  // the application ends here, and with it the read
}
