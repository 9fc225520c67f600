# The folders of src/ that the thread-sanitizer and fuzz trees build: the
# communications road and what it stands on; of the windows only the radio
# signal test, whose test is all about its threads.
TEV_SANITIZER_FOLDERS="Helper;Communications;DDComms;Discovery;Instruments/File/Comms;Instruments/TZP/Comms;Instruments/MRX/Comms;Instruments/RfTest"
