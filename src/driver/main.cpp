#include "driver/run_inspection.h"
#include "platform/windows_platform.h"

int main() {
  l2bi::WindowsPlatform platform;
  l2bi::RunInspection(platform);
}
