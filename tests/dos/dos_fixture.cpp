#include "dos_fixture.h"

#include "e2e/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

std::string dos_generated(size_t size, char seed)
{
    std::string bytes(size, 0);
    for (size_t i = 0; i < size; i++)
        bytes[i] = (char)((i * 131 + (size_t)(unsigned char)seed * 7 + i / 251) & 0xFF);
    return bytes;
}

void dos_put_file(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), (std::streamsize)bytes.size());
}

void dos_make_dir(const std::string& path)
{
    fs::create_directories(path);
}

std::string dos_dump_tree(const std::string& root)
{
    return e2e_dump_names_and_bytes(root);
}

void DosTest::SetUp()
{
    std::string base = (fs::temp_directory_path() / "dos-test.XXXXXX").string();
    ASSERT_NE(mkdtemp(&base[0]), nullptr);
    scratch = base;
    fs::create_directories(scratch + "/tmp");
}

void DosTest::TearDown()
{
    // The runner leaves nothing in its TMPDIR.
    EXPECT_TRUE(fs::is_empty(scratch + "/tmp")) << "the runner left files in " << scratch << "/tmp";
    if (!HasFailure())
        fs::remove_all(scratch);
    else
        printf("case folder kept: %s\n", scratch.c_str());
}

DosRun DosTest::run_host(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::string& cwd, const std::string& input)
{
    std::vector<std::string> argv = {std::string(DOS_TEST_BUILD_DIR) + "/" + program};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, env, cwd, input);
}

DosRun DosTest::run_dosbox(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env, const std::string& cwd, const std::string& input,
                           DosRecord* record)
{
    std::vector<std::string> argv = {std::string(DOS_TEST_SOURCE_DIR) + "/tools/dosbox-run", program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> settings = env;
    std::string record_path = scratch + "/record." + std::to_string(input_count++);
    settings.push_back("DOSBOX_RUN_PROGRAMS=" + std::string(DOS_TEST_BUILD_DIR) + "/dos");
    settings.push_back("DOSBOX_RUN_RECORD=" + record_path);
    DosRun result = run(argv, settings, cwd, input);
    if (record) {
        record->clear();
        std::ifstream f(record_path);
        std::string line;
        while (std::getline(f, line)) {
            size_t blank = line.find(' ');
            std::string key = line.substr(0, blank);
            if (!record->count(key))
                (*record)[key] = blank == std::string::npos ? "" : line.substr(blank + 1);
        }
    }
    fs::remove(record_path);
    return result;
}

DosRun DosTest::run(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& cwd,
                    const std::string& input)
{
    std::string input_path = scratch + "/input." + std::to_string(input_count++);
    dos_put_file(input_path, input);

    std::vector<std::string> settings = {
        std::string("PATH=") + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin"),
        "TZ=UTC",
        "TMPDIR=" + scratch + "/tmp",
    };
    for (const std::string& s : env) {
        std::string name = s.substr(0, s.find('='));
        settings.erase(
            std::remove_if(settings.begin(), settings.end(),
                           [&](const std::string& t) { return t.compare(0, name.size() + 1, name + "=") == 0; }),
            settings.end());
        settings.push_back(s);
    }
    std::vector<char*> c_argv, c_env;
    for (const std::string& a : argv)
        c_argv.push_back(const_cast<char*>(a.c_str()));
    c_argv.push_back(nullptr);
    for (const std::string& e : settings)
        c_env.push_back(const_cast<char*>(e.c_str()));
    c_env.push_back(nullptr);

    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
        return DosRun();
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(input_path.c_str(), O_RDONLY);
        if (in < 0 || dup2(in, 0) < 0 || dup2(out_pipe[1], 1) < 0 || dup2(err_pipe[1], 2) < 0 ||
            chdir(cwd.c_str()) != 0)
            _exit(120);
        close(out_pipe[0]);
        close(err_pipe[0]);
        execve(c_argv[0], c_argv.data(), c_env.data());
        _exit(121);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    DosRun result;
    struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0)
            break;
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, (size_t)n);
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                open_count--;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
    return result;
}
