// cordwain: turns a shareware CD-ROM's master list into Maximus file areas.
#include "generator/dialogue.h"
#include "generator/run_sequence.h"
#include "generator/startup.h"

int main(int argc, char** argv) {
  cw::cordwain::StartUp(argc, argv);
  cw::cordwain::RunDialogue();
  cw::cordwain::PreviewAndRun();
}
