# The folders of src/ that the thread-sanitizer and fuzz trees build: the
# communications road and what it stands on, with each family's command set;
# of the windows only the radio signal test, whose test is all about its
# threads; the data sets, read and filtered on worker threads, and their
# plot view, whose filter workers run beside the plots it draws (with the
# shared widgets it draws in), with the cloud table records they take from
# login replies (vora); and the KLV .bin reader, which reads files from
# instruments' cards. The factory setup's board record is among the
# communications road's records (its common replies fill it). One folder a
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
  vora
  Widgets
)
TEV_SANITIZER_FOLDERS="$(IFS=';'; echo "${TEV_SANITIZER_FOLDER_LIST[*]}")"
