/*
 * Runs the service with the default loaders and returns its status.
 */
#include "app/loaders.h"
#include "app/run.h"

int main(int argc, char** argv) {
  return lexora::app::Run(argc, argv, lexora::app::DefaultLoaders());
}
