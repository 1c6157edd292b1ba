// Placeholder until the solver lands.
#include "driver/analyse.h"

void acm_job_setup(int) {}
void analyse_job(Board*, int, EpdRecord*, Movelist*) {}
