# Reads the benchmark's CSV file with pandas into one DataFrame: a date-time
# column built from the Date and Time columns (day first), then the channels
# as numbers. Several equivalent routes are timed; all must give the same
# DataFrame.
#
#   pandas_read.py time FILE HEADER_LINES REPETITIONS
#       prints one line per route: "route <name> <median seconds>", then
#       "same <yes|no>" and "shape <rows> <channels> <first date> <first time>
#       <last date> <last time>" (dates as yyyy-mm-dd, times as hh:mm:ss).
#   pandas_read.py memory FILE HEADER_LINES ROUTE
#       in a fresh process, reads once by that route and prints "memory
#       <memory_usage(deep=True) bytes> <resident growth bytes>".
#   pandas_read.py digest FILE HEADER_LINES ROUTE
#       reads once by that route and prints "rows <count>", then per column
#       "digest <name> <sha256>" of the column as little-endian 64-bit
#       integers: DateTime as milliseconds since the epoch, each channel as
#       its value x 10^6 rounded half to even, a missing value as -2^63. The
#       benchmark computes the same from what the program read.
import hashlib
import resource
import statistics
import sys
import time

import numpy as np
import pandas as pd


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * resource.getpagesize()


def with_date_time(frame, date_time):
    frame = frame.drop(columns=["Date", "Time"])
    frame.insert(0, "DateTime", date_time)
    return frame


def parse_dates_route(path, skip):
    frame = pd.read_csv(path, skiprows=skip, parse_dates=[["Date", "Time"]], dayfirst=True,
                        infer_datetime_format=True)
    return frame.rename(columns={"Date_Time": "DateTime"})


def convert_after_read_route(path, skip):
    frame = pd.read_csv(path, skiprows=skip)
    date_time = pd.to_datetime(frame["Date"], format="%d/%m/%Y") + pd.to_timedelta(frame["Time"])
    return with_date_time(frame, date_time)


def categories_route(path, skip):
    # Dates and times repeat (a day has 1440 rows, a time of day comes back
    # every day), so each distinct text is converted once.
    frame = pd.read_csv(path, skiprows=skip, dtype={"Date": "category", "Time": "category"})
    dates = frame["Date"].cat
    times = frame["Time"].cat
    day = pd.to_datetime(dates.categories, format="%d/%m/%Y").values[dates.codes.values]
    clock = pd.to_timedelta(times.categories).values[times.codes.values]
    return with_date_time(frame, pd.Series(day + clock, index=frame.index))


ROUTES = {
    "read_csv_parse_dates_on_Date_and_Time": parse_dates_route,
    "read_csv_then_to_datetime_plus_to_timedelta": convert_after_read_route,
    "read_csv_with_Date_and_Time_as_categories": categories_route,
}


def stamp(value):
    return pd.Timestamp(value).strftime("%Y-%m-%d %H:%M:%S")


def time_routes(path, skip, repetitions):
    frames = {}
    for name, route in ROUTES.items():
        seconds = []
        for _ in range(repetitions):
            start = time.perf_counter()
            frame = route(path, skip)
            seconds.append(time.perf_counter() - start)
        frames[name] = frame
        print("route", name, statistics.median(seconds), flush=True)
    reference = next(iter(frames.values()))
    same = all(frame.equals(reference) for frame in frames.values())
    print("same", "yes" if same else "no")
    print("shape", len(reference), len(reference.columns) - 1, stamp(reference["DateTime"].iloc[0]),
          stamp(reference["DateTime"].iloc[-1]))


def column_digest(integers):
    return hashlib.sha256(np.ascontiguousarray(integers, dtype="<i8").tobytes()).hexdigest()


def print_digests(frame):
    print("rows", len(frame))
    times = frame["DateTime"].values.astype("datetime64[ms]").astype(np.int64)
    print("digest", "DateTime", column_digest(times))
    missing = np.iinfo(np.int64).min
    for name in frame.columns[1:]:
        scaled = np.rint(frame[name].to_numpy(dtype=np.float64) * 1e6)
        integers = np.full(len(scaled), missing, dtype=np.int64)
        present = ~np.isnan(scaled)
        integers[present] = scaled[present].astype(np.int64)
        print("digest", name, column_digest(integers))


def main():
    mode, path, skip = sys.argv[1], sys.argv[2], int(sys.argv[3])
    if mode == "time":
        time_routes(path, skip, int(sys.argv[4]))
    elif mode == "digest":
        print_digests(ROUTES[sys.argv[4]](path, skip))
    else:
        before = resident_bytes()
        frame = ROUTES[sys.argv[4]](path, skip)
        after = resident_bytes()
        print("memory", int(frame.memory_usage(deep=True).sum()), after - before)


main()
