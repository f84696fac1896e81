// The one machine that every test runs against, and its one reset.
#include "fake_platform.h"

#include "button_lid_settings.h"

FakePlatform fake;

void ResetFake() { ResetFakeTo(FakePlatform{}); }

void ResetFakeTo(const FakePlatform& fresh) {
  fake = fresh;
  ButtonLidSettings = {};
}
