import { titledPage } from '@/components/TitledPage';

export default titledPage('配置中心');
