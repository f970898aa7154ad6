// Conversions of coordinates, sizes and zoom factors from doubles to the integers the widgets use.
// Every conversion saturates at the int range and takes NaN as 0, so hostile page boxes or a zero
// client size can never reach an undefined float-to-int cast.
#pragma once

namespace qv {

// To the nearest integer, halves to even.
int Rnd(double Value);
// Toward zero.
int Trunc(double Value);
// A zoom percentage kept to two decimals, halves away from zero; NaN and infinities give 0.
double RoundZoom(double Value);

} // namespace qv
