# The folders of src/ that the thread-sanitizer and fuzz trees build: the
# communications road and what it stands on; of the windows only the radio
# signal test, whose test is all about its threads; the data sets, read and
# filtered on worker threads, and their plot view, whose filter workers run
# beside the plots it draws (with the shared widgets that it draws in).
TEV_SANITIZER_FOLDERS="Helper;Communications;DDComms;Discovery;Instruments/File/Comms;Instruments/RfTest;DataView;Widgets"
