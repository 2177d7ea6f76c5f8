# Sourced by the bench scripts: nginx serving WORK/www on a free loopback port.
#   start_nginx WORK WORKERS [ACCESS_LOG_LINES] [LISTEN_OPTIONS]
# sets `port` and `nginx_pid`; the caller kills nginx_pid when done.
# LISTEN_OPTIONS go on the listen line ("reuseport": the kernel spreads new
# connections over the workers instead of the workers taking turns).
start_nginx() {
  local work=$1 workers=$2 logging=${3:-access_log off;} listen=${4:-}
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  local user_line=""
  [ "$(id -u)" -eq 0 ] && user_line="user root;"
  mkdir -p "$work/tmp"
  cat >"$work/nginx.conf" <<CONF
$user_line
worker_processes $workers;
pid $work/nginx.pid;
error_log $work/nginx.err;
events { worker_connections 256; }
http {
  $logging
  keepalive_timeout 0;
  client_body_temp_path $work/tmp; proxy_temp_path $work/tmp; fastcgi_temp_path $work/tmp;
  uwsgi_temp_path $work/tmp; scgi_temp_path $work/tmp;
  types { image/jpeg jpg; }
  server { listen 127.0.0.1:$port $listen; root $work/www; }
}
CONF
  nginx -p "$work" -c "$work/nginx.conf" -g 'daemon off;' &
  nginx_pid=$!
  for _ in $(seq 100); do (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done
}
