# Reads the benchmark's CSV file with pandas as a user of the data would:
# the header lines skipped, the date and time columns parsed day-first into
# one column. Prints seconds, the DataFrame's bytes and the resident growth.
import resource
import sys
import time

import pandas as pd


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * resource.getpagesize()


path, skip = sys.argv[1], int(sys.argv[2])
before = resident_bytes()
start = time.perf_counter()
frame = pd.read_csv(path, skiprows=skip, parse_dates=[["Date", "Time"]], dayfirst=True,
                    infer_datetime_format=True)
seconds = time.perf_counter() - start
after = resident_bytes()
print(seconds, int(frame.memory_usage(deep=True).sum()), after - before, len(frame), len(frame.columns))
