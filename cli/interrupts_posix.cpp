// Elsewhere than Windows nothing interrupts the front end in the tests.
#include "interrupts.h"

void HoldOffInterrupts() {}

WritePhase::WritePhase() = default;

WritePhase::~WritePhase() = default;
