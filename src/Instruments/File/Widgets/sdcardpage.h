#ifndef TEV_INSTRUMENTS_FILE_WIDGETS_SDCARDPAGE_H
#define TEV_INSTRUMENTS_FILE_WIDGETS_SDCARDPAGE_H

#include <functional>

class QWidget;

// The data view that the SD-card page embeds on its first face. It has the
// signals manageSd() and downloadConnectedDevice() and the slots
// handle_setConnectedDevice(QString) and handle_reImportConnectedDevice(bool);
// the page connects it by these signatures. The data viewer enters its
// container here; until it does, the page shows w_DataViewUnavailable.
using DataViewContainerFactory = std::function<QWidget*(QWidget* parent)>;
void setDataViewContainerFactory(const DataViewContainerFactory& factory);
QWidget* createDataViewContainer(QWidget* parent);

// Enters w_SDCardManagement as the instrument window's SD-card file page.
void registerSdCardPage();

#endif
