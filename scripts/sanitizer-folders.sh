# The folders of src/ that the thread-sanitizer and fuzz trees build: the
# communications road and what it stands on, no windows.
TEV_SANITIZER_FOLDERS="Helper;Communications;DDComms;Discovery;Instruments/File/Comms"
