// The one exception the host throws for what it cannot do.
#ifndef HOST_HOST_ERROR_H
#define HOST_HOST_ERROR_H

#include <stdexcept>

// A unit that cannot be loaded, a description that cannot be read, or an
// argument the host cannot use.
class FmuHostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

#endif
