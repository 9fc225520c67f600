#ifndef TEV_DATAVIEWREGISTRATION_H
#define TEV_DATAVIEWREGISTRATION_H

// Enters the data view container as the data view that an instrument
// window's SD-card page shows on its first face.
void registerDataViewContainer();

#endif
