# The folders of src/ that the thread-sanitizer and fuzz trees build: the
# communications road and what it stands on, with each family's command set;
# of the windows only the radio signal test, whose test is all about its
# threads; the data sets, read and filtered on worker threads, and their
# plot view, whose filter workers run beside the plots it draws (with the
# shared widgets it draws in); and the KLV .bin reader, which reads files from
# instruments' cards. The factory setup's handler and board record are on the
# communications road too (the bench boards' end-to-end test). One folder a
# line.
TEV_SANITIZER_FOLDER_LIST=(
  Helper
  Communications
  DDComms
  DeviceSetup/Comms
  Discovery
  Instruments/File/Comms
  Instruments/RfTest
  Instruments/TZP/Comms
  Instruments/KLV/Comms
  Instruments/KLV/BinFile
  Instruments/GWN/Comms
  Instruments/ZOLT/Comms
  Instruments/MRX/Comms
  Instruments/SDI12Logger/Comms
  Instruments/YRL/Comms
  HUB/Comms
  DataView
  Widgets
)
TEV_SANITIZER_FOLDERS="$(IFS=';'; echo "${TEV_SANITIZER_FOLDER_LIST[*]}")"
