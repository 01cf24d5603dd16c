import os


def main():
    with open("bench_lines.txt", "w") as f:
        for i in range(1, 1000001):
            f.write("line " + str(i) + "\n")
    total = 0
    count = 0
    with open("bench_lines.txt") as f:
        for line in f:
            l = line.rstrip("\n")
            count = count + 1
            total = total + len(l) + int(l[5:])
    os.remove("bench_lines.txt")
    print("result", total + count)


main()
