/* Preloaded into the program by the end-to-end tests: a name lookup that takes
   TAVREL_TEST_RESOLVE_SECONDS and then gives 127.0.0.1 for every name. Nothing is ever looked up
   for real, so the program never reaches beyond this machine. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

struct loopback_answer {
  struct addrinfo info;
  struct sockaddr_in address;
};

int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** res) {
  (void)node;
  const char* seconds = getenv("TAVREL_TEST_RESOLVE_SECONDS");
  struct timespec left = {seconds ? atoi(seconds) : 0, 0};
  while (nanosleep(&left, &left) == -1 && errno == EINTR) {
  }
  if (hints && hints->ai_family != AF_UNSPEC && hints->ai_family != AF_INET) return EAI_FAMILY;
  struct loopback_answer* answer = calloc(1, sizeof *answer);
  if (!answer) return EAI_MEMORY;
  answer->address.sin_family = AF_INET;
  answer->address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  answer->address.sin_port = htons((unsigned short)(service ? atoi(service) : 0));
  answer->info.ai_family = AF_INET;
  answer->info.ai_socktype = hints && hints->ai_socktype ? hints->ai_socktype : SOCK_STREAM;
  answer->info.ai_protocol = hints ? hints->ai_protocol : 0;
  answer->info.ai_addrlen = sizeof answer->address;
  answer->info.ai_addr = (struct sockaddr*)&answer->address;
  *res = &answer->info;
  return 0;
}

void freeaddrinfo(struct addrinfo* res) {
  free(res); /* the answer starts with its addrinfo */
}
