/*
 * Runs batch::Main with the default loaders; its result becomes the exit status.
 */
#include "app/loaders.h"
#include "batch/batch.h"

int main(int argc, char** argv) {
  return lexora::batch::Main(argc, argv, lexora::app::DefaultLoaders());
}
