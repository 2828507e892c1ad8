/*
 * Sets the global module folder, then parses; the terminal of the latest call counts.
 */
#include "in_process.h"

#include "frame/extension.h"
#include "frame/request_params.h"

EXTENSION_CONTROL_BLOCK* BeginRequest(const Terminal& terminal, TestRequest& request) {
  g_moduleFolder = terminal.folder();
  EXTENSION_CONTROL_BLOCK* ecb = request.ecb();
  ParseRequestParameters(ecb);
  return ecb;
}
