#include "TalvexPower.h"

FloatPower::Tables::Tables() {
  for (unsigned int i = 0; i < tableSize; ++i) {
    inverseCentre[i] = 1.0 / (1.0 + (i + 0.5) / tableSize);
    // Of the inverse as stored, so that the table and r = m x inverse - 1 describe the same m.
    log2InverseCentre[i] = std::log2(inverseCentre[i]);
  }
  for (unsigned int j = 0; j < tableSize; ++j)
    exp2Step[j] = std::exp2(double(j) / tableSize);
}

const FloatPower::Tables FloatPower::tables;

FloatPower::FloatPower(double exponent) : exponent(exponent) {
  if (exponent == 1)
    method = Method::identity;
  else if (exponent == 2)
    method = Method::square;
  else if (std::fabs(exponent) <= largestApproximatedExponent)
    method = Method::logExp;
  else
    method = Method::none;
}
