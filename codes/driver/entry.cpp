// Process entry of oxlip.
#include "driver/driver.hpp"

int main() { return oxlip::mainprog(); }
