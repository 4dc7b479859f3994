// cordwain: turns a shareware CD-ROM's master list into Maximus file areas.
#include "generator/cd_settings.h"
#include "generator/dialogue.h"
#include "generator/run_sequence.h"
#include "generator/startup.h"

int main(int argc, char** argv) {
  // The program ends by exit from inside these steps, so the run is never destroyed: its
  // files are closed by the steps themselves, or left as exit finds them.
  cw::cordwain::RunState run;
  cw::cordwain::StartUp(argc, argv, run);
  const cw::cordwain::CdSettings settings = cw::cordwain::RunDialogue(run.masterList);
  cw::cordwain::PreviewAndRun(settings, run);
}
