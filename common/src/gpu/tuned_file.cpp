// The tuned work-size file: one record a line, a kernel's name and its local
// sizes, read into the runtime's tuned table at bring-up. The tuner reads
// and checks the same file through ParseTunedWorkSizes.

#include "tuned_file.h"

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "log/orvex_log.h"

TunedFileRecords ParseTunedWorkSizes(std::istream &in)
{
    TunedFileRecords parsed;
    std::string line;
    for (size_t lineNumber = 1; std::getline(in, line); ++lineNumber) {
        if (line.empty()) {
            continue;
        }
        // Fields are the successive reads up to the next comma; a read that
        // meets the end of the line at once yields none, so a comma at the
        // very end adds no field.
        std::vector<std::string> fields;
        std::istringstream splitter(line);
        std::string field;
        while (std::getline(splitter, field, ',')) {
            fields.push_back(field);
        }
        TunedWorkSize record;
        if (fields.size() != 2) {
            parsed.fault = TunedLineFault::kNotTwoFields;
        } else {
            std::istringstream numbers(fields[1]);
            int value = 0;
            while (numbers >> value) {
                record.localWorkSizes.push_back(value);
            }
            if (record.localWorkSizes.empty() || record.localWorkSizes.size() > 3) {
                parsed.fault = TunedLineFault::kNotOneToThreeSizes;
            }
        }
        if (parsed.fault != TunedLineFault::kNone) {
            parsed.faultLine = lineNumber;
            break;
        }
        record.line = lineNumber;
        record.kernelName = std::move(fields[0]);
        parsed.records.push_back(std::move(record));
    }
    return parsed;
}

bool ReadOptimizedLocalWorkSz(const std::string &confPath, VXC::OpenCL *cl)
{
    if (confPath.empty()) {
        return false;
    }
    std::ifstream file(confPath);
    if (!file.is_open()) {
        ORVEX_LOGW("Warning: Open optimized config file is failed, opencl will run slowly.");
        return false;
    }
    TunedFileRecords parsed = ParseTunedWorkSizes(file);
    for (TunedWorkSize &r : parsed.records) {
        const std::vector<int> &sizes = r.localWorkSizes;
        // A record of one size shows 0 as its second.
        ORVEX_LOGV("kernelName:%s localWorkSz:%d %d", r.kernelName.c_str(), sizes[0], sizes.size() > 1 ? sizes[1] : 0);
        if (!cl->InsertOpenCLProfiling2DInfo(r.kernelName, r.localWorkSizes)) {
            ORVEX_LOGW("InsertOpenCLProfiling2DInfo is failed. kernelName:%s", r.kernelName.c_str());
            return false;
        }
    }
    switch (parsed.fault) {
        case TunedLineFault::kNotTwoFields:
            ORVEX_LOGW("config is invalid. file:%s", confPath.c_str());
            return false;
        case TunedLineFault::kNotOneToThreeSizes:
            ORVEX_LOGW("invalid config file %s", confPath.c_str());
            return false;
        case TunedLineFault::kNone:
            break;
    }
    return true;
}
