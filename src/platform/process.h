// What the platform sets up for the process before anything else runs.
#pragma once

// Called first in main, before any device is opened.
void prepare_process();
