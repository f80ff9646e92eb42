// setupkit [install|remove] configuration.dat
#include "installer/setup_kit.h"
#include "platform/env.h"

// Runs the kit on the current Env; its result becomes the exit status.
int main(int argc, char** argv) {
  installer::CSetupKit kit(platform::Env::Current());
  return kit.Run(argc, argv);
}
