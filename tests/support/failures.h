// What an operation raised, for tests of the two failure forms: the frame's
// database layer raises a failed query as a standard exception and every
// other failure as a pointer to one, which only the frame's catch-all takes.
#pragma once

#include <stdexcept>
#include <string>

// The message of a failure raised in pointer form (the object is released);
// "<standard> ..." when a standard exception came instead, "<none>" when
// nothing was raised.
template <class Operation>
std::string PointerFailure(Operation operation) {
  try {
    operation();
  } catch (std::exception* failure) {
    std::string message = failure->what();
    delete failure;
    return message;
  } catch (const std::exception& failure) {
    return std::string("<standard> ") + failure.what();
  }
  return "<none>";
}

// The message of a standard exception; "<pointer>" when the pointer form came
// instead, "<none>" when nothing was raised.
template <class Operation>
std::string StandardFailure(Operation operation) {
  try {
    operation();
  } catch (const std::exception& failure) {
    return failure.what();
  } catch (std::exception* failure) {
    delete failure;
    return "<pointer>";
  }
  return "<none>";
}
