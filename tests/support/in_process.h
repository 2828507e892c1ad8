// Serving page functions in process, against a test terminal: what the
// request road does before it calls a handler, without the shell around it.
#pragma once

#include "terminal.h"
#include "test_host.h"

// Points the extension at the terminal and parses the request's parameters,
// as the first steps of a request do; returns the control block.
EXTENSION_CONTROL_BLOCK* BeginRequest(const Terminal& terminal, TestRequest& request);
