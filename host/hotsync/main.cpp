// The stand-in HotSync Manager program.
#include <iostream>

#include "host/hotsync/hotsync_app.h"
#include "platform/env.h"
#include "platform/heap.h"

// The heap is prepared before the app is constructed, so the app's own allocations come after it.
int main(int argc, char** argv) {
  platform::PrepareHeapForDatabases();
  hotsync::CHotsyncApp app(platform::Env::Default(), &std::cout, &std::cerr);
  return app.Main(argc, argv);
}
